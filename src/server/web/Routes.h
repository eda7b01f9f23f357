#pragma once
// Each group of paths registers its routes from its own file. A new group (friends, messenger, ...)
// adds one function here and one call in WebService.cpp.

namespace BrenvoServer {

class Router;
struct ServiceContext;

void AddAccountRoutes(Router& router, ServiceContext& service);  // sign-up, login, login check, logout
void AddProfileRoutes(Router& router, ServiceContext& service);  // own record, others, search, coins, reports
void AddMetaRoutes(Router& router, ServiceContext& service);     // the per-player meta store
void AddWordRoutes(Router& router, ServiceContext& service);     // suggestions, missing words
void AddGlobalRoutes(Router& router, ServiceContext& service);   // version and VPN checks, word-list download
void AddFriendRoutes(Router& router,
                     ServiceContext& service);  // friend requests, friend lists, the friend check
void AddMessengerRoutes(Router& router, ServiceContext& service);    // private rooms, messages, unread counts
void AddLeaderboardRoutes(Router& router, ServiceContext& service);  // the boards, a player's record

}  // namespace BrenvoServer
