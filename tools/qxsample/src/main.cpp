// qxsample ARCHIVE.QXR: writes the sample claim archive.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "qx/tools/sampleclaim.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qxsample ARCHIVE.QXR\n");
    return 2;
  }
  // Pictures are drawn off screen; no display is needed.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  try {
    const auto info = qx::tools::BuildSampleClaimArchive(argv[1]);
    std::printf("claim %s written to %s: %zu tables, %d line items\n", info.claimNumber.c_str(), argv[1],
                info.tables.size(), info.lineItems);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qxsample: %s\n", e.what());
    return 1;
  }
}
