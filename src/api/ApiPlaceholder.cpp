// Keeps the library non-empty while its sources land.
namespace Brenvo::ApiRequests {
int ApiLibraryMarker = 0;
}
