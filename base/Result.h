#pragma once
// What an operation that can fail gives back: its value, or why it failed as
// a message in Chinese (ready to show, or to log). Failures are returned, not
// written through a pointer the caller has to remember to pass:
//
//   base::Result<QString> r = convert(...);
//   if (!r) show(r.error());
//   use(r.value());
//
// `return base::failure(text);` converts to a Result of any type. A failure
// may carry its technical cause as detail (for the log and the error
// report's details), never shown in place of the text.

#include <QString>
#include <optional>
#include <utility>

namespace base {

struct Failure {
    QString message;
    QString detail = {};
};

inline Failure failure(QString message, QString detail = {}) {
    return Failure{std::move(message), std::move(detail)};
}

template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure f) : error_(std::move(f.message)), detail_(std::move(f.detail)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    // The value; only after ok().
    const T& value() const& { return *value_; }
    T& value() & { return *value_; }
    T&& value() && { return std::move(*value_); }
    // Why it failed; empty after success.
    const QString& error() const { return error_; }
    // The technical cause behind error(), when known.
    const QString& detail() const { return detail_; }

  private:
    std::optional<T> value_;
    QString error_;
    QString detail_;
};

template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Failure f) : ok_(false), error_(std::move(f.message)), detail_(std::move(f.detail)) {}

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const QString& error() const { return error_; }
    const QString& detail() const { return detail_; }

  private:
    bool ok_ = true;
    QString error_;
    QString detail_;
};

}  // namespace base
