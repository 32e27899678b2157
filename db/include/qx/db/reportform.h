#pragma once
// The base of the two editing windows (the page-header template editor and the sketch
// editor): the read-only switch and the operations every such editor offers.  The
// window itself supplies how the whole form is enabled.
namespace qx::db {

class TVarnokReportForm {
 public:
  virtual ~TVarnokReportForm() = default;

  bool bReadOnly() const { return readOnly_; }
  // A change enables the whole form when false and disables it when true.
  void setBReadOnly(bool value);

  // Prints the form's content.
  virtual void PrintForm() = 0;
  // A slot of the editors' shared protocol that nothing calls.
  virtual void ReservedOperation() = 0;
  virtual void DeleteSelection() {}
  virtual bool SaveContent() { return false; }

 protected:
  // Enables or disables the whole window.
  virtual void SetFormEnabled(bool enabled) = 0;

 private:
  bool readOnly_ = false;
};

}  // namespace qx::db
