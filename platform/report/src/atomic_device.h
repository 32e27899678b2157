#pragma once
// Qt's writers (the PDF writer) onto an AtomicFile: a write that fails is told to the
// writer as failed, and the file keeps the failure for its commit.
#include <QIODevice>

#include "qx/base/atomic_file.h"

namespace qx::report {

class AtomicFileDevice : public QIODevice {
 public:
  explicit AtomicFileDevice(qx::base::AtomicFile& file) : file_(file) {
    // The file buffers its writes itself.
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    return size >= 0 && file_.append(data, static_cast<std::size_t>(size)) ? size : -1;
  }

 private:
  qx::base::AtomicFile& file_;
};

}  // namespace qx::report
