#pragma once
// The sample claim's files for tests: a data folder made by the data-folder tool,
// "QXRCMD.ini" naming it and the sample claim archive "Sample.QXR".  Making a data
// folder writes hundreds of tables durably and takes many seconds on a busy disk, so
// the folder and the archive are made once per build of the test program (kept beside
// it in ".qxtest-cache") and every test process works on a copy of its own.
#include <filesystem>

#include "qx/sample/sampleclaim.h"

namespace qx::sample::testing {

struct SampleClaimFiles {
  std::filesystem::path root;  // the temporary folder holding the three
  std::filesystem::path data, ini, archive;
  SampleClaimInfo info;
};

// The files of this test process for the options, made on first use and removed at
// exit.  Tests may change the data folder; the archive is only read.
const SampleClaimFiles& SharedSampleClaimFiles(const SampleClaimOptions& options = {});

}  // namespace qx::sample::testing
