#pragma once
// The texts the message dialog shows, apart from the widgets.
#include <optional>
#include <string>
#include <string_view>

#include "qx/base/format.h"

namespace qx::db::widgets {

inline constexpr const char* kSubjectBlankMessage = "Subject is not allowed to be blank.";

// "Sent: " / "Received: " with the abbreviated weekday, the short date and the short
// time ("Sent: Tue 3/5/2024 2:07 PM"); nothing (the label is hidden) for a value
// not above 0.
std::optional<std::string> sentLabelText(qx::base::DateTime value);
std::optional<std::string> receivedLabelText(qx::base::DateTime value);

// The reply-by date as the date edit holds it: the short date, or empty for a value
// not above 0.
std::string replyByEditText(qx::base::DateTime value);
// The banner: "Reply by Tuesday, March 5, 2024", or "Reply" for a value not above 0.
std::string replyByFlagText(qx::base::DateTime value);
// The date the edit holds when it is a valid date above 0, else 0.
qx::base::DateTime replyByFromEditText(std::string_view text);

// A subject of nothing but blanks may not be saved.
bool subjectIsBlank(std::string_view subject);

}  // namespace qx::db::widgets
