// qxsample [SIZES] ARCHIVE.QXR [FEATURED.QXR]: writes the sample claim archive (and the
// featured one); the sizes grow the first archive's claim.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "qx/base/cmdline.h"
#include "qx/base/tempfile.h"
#include "qx/sample/sampleclaim.h"
#include "qx/sample/samplegrowth.h"

namespace {

// The second archive: the claim with the featureful estimates first of their kinds;
// the third: the same with the building estimate with both break-out runs first.
void WriteFeaturedArchive(const std::string& archive, bool breakOutFirst = false) {
  qx::sample::SampleClaimOptions options;
  options.featuredFirst = true;
  options.breakOutFirst = breakOutFirst;
  const auto info = qx::sample::BuildSampleClaimArchive(archive, options);
  std::printf("claim %s written to %s: %zu estimates\n", info.claimNumber.c_str(), archive.c_str(),
              info.estimates.size());
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: qxsample [--building-lines N] [--contents-lines N] [--photos N] [--sketch-objects N] ARCHIVE.QXR\n"
      "                [FEATURED.QXR [BREAKOUT.QXR]]\n"
      "Writes the sample claim archive; the sizes grow its first building estimate, its first contents\n"
      "estimate, its photo list (4000 x 3000 JPEG photos) and its first diagram to N lines, photos or objects.\n"
      "FEATURED.QXR: also the same claim without its plain estimates, so that the featureful ones come first\n"
      "of their kinds.\n"
      "BREAKOUT.QXR: also the featured claim with the building estimate that has both break-out runs\n"
      "(mold and non-mold) first, so that a stored template recalls it.";
  std::vector<std::string> args(argv, argv + argc);
  qx::sample::SampleGrowth growth;
  try {
    growth = qx::sample::TakeGrowthOptions(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qxsample: %s\n%s\n", e.what(), kUsage);
    return 2;
  }
  std::vector<const char*> rest;
  for (const std::string& a : args) rest.push_back(a.c_str());
  const auto line = qx::base::ParseCommandLine(static_cast<int>(rest.size()), rest.data(), kUsage, "1.0");
  if (line.exitCode >= 0) return line.exitCode;
  if (line.operands.empty() || line.operands.size() > 3) {
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
  }
  const std::string archive = line.operands[0];
  // Pictures are drawn off screen; no display is needed.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const qx::base::PrivateRuntimeFolder runtimeFolder;
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  try {
    const auto info = qx::sample::BuildGrownSampleClaimArchive(archive, growth);
    std::printf("claim %s written to %s: %zu tables, %d line items\n", info.claimNumber.c_str(), archive.c_str(),
                info.tables.size(), info.lineItems);
    if (line.operands.size() >= 2) WriteFeaturedArchive(line.operands[1]);
    if (line.operands.size() == 3) WriteFeaturedArchive(line.operands[2], true);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qxsample: %s\n", e.what());
    return 1;
  }
}
