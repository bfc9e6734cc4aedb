#pragma once
// A value or the reason there is none, for the open, parse and load paths that report a failure
// to their caller: `return Failure{"cannot read 'x': no such file"};`. Lives at the bottom of the
// engine's layers so that every folder can answer with it.
#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace engine {

/// The one-line reason an operation failed: what and where.
struct Failure {
    std::string message;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Failure failure) : m_error(std::move(failure.message)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    /// The value; only on success (asserted in debug builds).
    T& value() & {
        assert(ok() && "Result::value() of a failure: check ok() and report error()");
        return *m_value;
    }
    const T& value() const& {
        assert(ok() && "Result::value() of a failure: check ok() and report error()");
        return *m_value;
    }
    T&& value() && {
        assert(ok() && "Result::value() of a failure: check ok() and report error()");
        return std::move(*m_value);
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    /// The failure's message; empty on success.
    const std::string& error() const { return m_error; }

private:
    std::optional<T> m_value;
    std::string m_error;
};

}  // namespace engine
