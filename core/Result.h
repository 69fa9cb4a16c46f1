#pragma once

#include <string>
#include <utility>
#include <variant>

namespace kestrove {

// Why an operation failed, in a few words a user can read: "not a UEF file",
// "No such file or directory". Messages shown to the user put the file name in front.
struct Error {
    std::string reason;
};

// The value of an operation that can fail, or the error that says why it did.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const { return std::get<0>(state_); }
    T& value() { return std::get<0>(state_); }
    const T& operator*() const { return value(); }
    const T* operator->() const { return &value(); }
    const Error& error() const { return std::get<1>(state_); }
    const std::string& reason() const { return error().reason; }

private:
    std::variant<T, Error> state_;
};

// Success, or the error that says why not.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return error_; }
    const std::string& reason() const { return error_.reason; }

private:
    Error error_;
    bool failed_ = false;
};

inline Status Ok() { return {}; }

// The reason of an errno value, as the C library words it.
std::string ErrnoReason(int error);

}  // namespace kestrove
