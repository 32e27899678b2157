// qxsample ARCHIVE.QXR [FEATURED.QXR]: writes the sample claim archive (and the featured one).
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "qx/base/cmdline.h"
#include "qx/tools/sampleclaim.h"

namespace {

// The second archive: the claim with the featureful estimates first of their kinds.
void WriteFeaturedArchive(const std::string& archive) {
  qx::tools::SampleClaimOptions options;
  options.featuredFirst = true;
  const auto info = qx::tools::BuildSampleClaimArchive(archive, options);
  std::printf("claim %s written to %s: %zu estimates\n", info.claimNumber.c_str(), archive.c_str(),
              info.estimates.size());
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: qxsample ARCHIVE.QXR [FEATURED.QXR]\nWrites the sample claim archive; FEATURED.QXR: also the same claim\n"
      "without its plain estimates, so that the featureful ones come first of their kinds.";
  const auto line = qx::base::ParseCommandLine(argc, argv, kUsage, "1.0");
  if (line.exitCode >= 0) return line.exitCode;
  if (line.operands.empty() || line.operands.size() > 2) {
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
  }
  const std::string archive = line.operands[0];
  // Pictures are drawn off screen; no display is needed.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  try {
    const auto info = qx::tools::BuildSampleClaimArchive(archive);
    std::printf("claim %s written to %s: %zu tables, %d line items\n", info.claimNumber.c_str(), archive.c_str(),
                info.tables.size(), info.lineItems);
    if (line.operands.size() == 2) WriteFeaturedArchive(line.operands[1]);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qxsample: %s\n", e.what());
    return 1;
  }
}
