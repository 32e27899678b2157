#include "qx/report/job.h"

namespace qx::report {

std::string formatStatus(const std::string& format, int page) {
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'p') {
      out += std::to_string(page);
      ++i;
    } else {
      out.push_back(format[i]);
    }
  }
  return out;
}

class ReportSystem::Events final : public PageEvents {
 public:
  explicit Events(ReportSystem& rs) : rs_(rs) {}
  void pageStarted(Canvas& canvas) override {
    if (rs_.cancelRequested_) throw JobCancelled();
    const std::string status = formatStatus(rs_.statusFormat, canvas.pageNumber());
    canvas.setStatusText(status);
    if (rs_.onNewPage) rs_.onNewPage(canvas);
    if (rs_.onPrintHeader) rs_.onPrintHeader(canvas);
    if (rs_.onProgress) rs_.onProgress({canvas.pageNumber(), status});
    if (rs_.cancelRequested_) throw JobCancelled();
  }
  void pageEnding(Canvas& canvas) override {
    if (rs_.onPrintFooter) rs_.onPrintFooter(canvas);
  }

 private:
  ReportSystem& rs_;
};

JobResult ReportSystem::generate(Canvas& canvas) {
  cancelRequested_ = false;
  Events events(*this);
  try {
    canvas.beginJob(&events);
    if (onPrint) onPrint(canvas);
    canvas.endJob();
  } catch (const JobCancelled&) {
    canvas.abortJob();
    return JobResult::Cancelled;
  } catch (...) {
    canvas.abortJob();
    throw;
  }
  return JobResult::Completed;
}

JobResult ReportSystem::generate(PageList& out) {
  Canvas canvas(out, setup);
  return generate(canvas);
}

}  // namespace qx::report
