#include "qx/db/widgets/message_texts.h"

namespace qx::db::widgets {

using qx::base::DateTime;
using qx::base::FormatDateTime;

namespace {
std::optional<std::string> stampText(const char* prefix, DateTime value) {
  if (!(value > 0)) return std::nullopt;
  return prefix + FormatDateTime("ddd ddddd t", value);
}
}  // namespace

std::optional<std::string> sentLabelText(DateTime value) { return stampText("Sent: ", value); }
std::optional<std::string> receivedLabelText(DateTime value) { return stampText("Received: ", value); }

std::string replyByEditText(DateTime value) { return value > 0 ? FormatDateTime("ddddd", value) : std::string(); }

std::string replyByFlagText(DateTime value) {
  if (!(value > 0)) return "Reply";
  return "Reply by " + FormatDateTime("dddd", value) + ", " + FormatDateTime("mmmm", value) + " " +
         FormatDateTime("d", value) + ", " + FormatDateTime("yyyy", value);
}

DateTime replyByFromEditText(std::string_view text) {
  const std::optional<DateTime> date = qx::base::TryStrToDate(text);
  return date && *date > 0 ? *date : 0.0;
}

bool subjectIsBlank(std::string_view subject) { return qx::base::Trim(subject).empty(); }

}  // namespace qx::db::widgets
