#pragma once
// Where the store's exceptions end. Above the store a failure is a value:
//
//   base::Result<QStringList> r =
//       session::storeCall([&] { return store::readCategories(rs, table); });
//   if (!r) platform::reportError(this, r.error(), r.detail());
//
// A store::StoreError becomes a failure with the user's text for its kind
// (or the text `textFor` gives for it, for a command that says what went
// wrong in its own words) and the engine's text as detail; any other
// exception becomes a failure with its own text and no detail. Nothing
// escapes.

#include <exception>
#include <type_traits>
#include <utility>

#include "base/Result.h"
#include "store/Engine.h"
#include "store/ErrorText.h"

namespace session {

// The user's text for a store error: the text for its kind.
struct KindText {
    QString operator()(const store::StoreError& e) const { return store::userText(e.code()); }
};

// The same fixed text for every store error.
struct FixedText {
    QString text;
    QString operator()(const store::StoreError&) const { return text; }
};

template <typename T>
struct IsResult : std::false_type {};
template <typename U>
struct IsResult<base::Result<U>> : std::true_type {};

// What storeCall gives for a call returning T: a call that already returns
// a Result keeps it (its own failures and the store's are one).
template <typename T>
using CallResult = std::conditional_t<IsResult<T>::value, T, base::Result<T>>;

template <typename Call, typename TextFor = KindText>
auto storeCall(Call&& call, TextFor&& textFor = {})
    -> CallResult<std::remove_cvref_t<std::invoke_result_t<Call&>>> {
    using T = std::remove_cvref_t<std::invoke_result_t<Call&>>;
    try {
        if constexpr (IsResult<T>::value) {
            return call();
        } else if constexpr (std::is_void_v<T>) {
            call();
            return {};
        } else {
            return base::Result<T>(call());
        }
    } catch (const store::StoreError& e) {
        return base::failure(textFor(e), store::errorCause(e));
    } catch (const std::exception& e) {
        const store::ErrorText t = store::errorText(e);
        return base::failure(t.text, t.detail);
    }
}

// The technical cause of a failure, for the log: its detail, or its text
// when it has none (an error that is not the store's).
template <typename T>
QString causeOf(const base::Result<T>& r) {
    return r.detail().isEmpty() ? r.error() : r.detail();
}

}  // namespace session
