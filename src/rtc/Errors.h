#pragma once
// The kinds of error the realtime library raises. Socket failures themselves surface as std::system_error.

#include <stdexcept>
#include <string>

namespace BrenvoRtc {

// A call that does not fit the object's state ("you are already connected to server.").
class InvalidOperationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Data from the server that breaks the protocol ("Getting id from another source.").
class InvalidDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An enumeration value that the call does not serve.
class InvalidEnumArgumentError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A JSON value that cannot be read as the record or type asked for.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class NotImplementedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A missing object or instance ("[BrenvoRtc] Not found!").
class NullReferenceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A connect attempt that did not finish within its wait.
class TimeoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace BrenvoRtc
