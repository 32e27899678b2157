/*
 * Prints one claim form, picked by ItemID, after filling it in. BeginPrint opens both form tables
 * on the claim's folder, recalculates the coverages, fills the form unless its row is missing or
 * locked, and readies the processor. PrintBody draws from that processor, so it needs BeginPrint
 * first and prints nothing once EndPrint has dropped it. found_ tells PrintBody whether FormTable_
 * stands on the form's row.
 */
#include "qx/reports/claim/formsprint.h"

#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/estimate/coverage.h"
#include "qx/forms/fillin.h"
#include "qx/forms/processor.h"
#include "qx/forms/subfields.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"
#include "qx/report/canvas.h"

namespace qx::reports::claim {

using qx::db::kGeneralDbError;
using qx::paradox::Scalar;
using qx::paradox::Table;

namespace {

void bindToClaim(const qx::db::ClaimSession& session, Table& table) {
  // Closes first, because the database name may only change on a closed table and an aborted job
  // may have left this one open.
  qx::paradox::abortSilentlyIf(qx::db::GuardedClose(&table, kGeneralDbError));
  table.setDatabaseName(qx::db::GetClaimDir(session).string());
  qx::paradox::abortSilentlyIf(qx::db::GuardedOpen(&table, kGeneralDbError));
}

}  // namespace

TForm_FormsPrint::TForm_FormsPrint() : FieldItemTable_(std::make_unique<Table>()), FormTable_(std::make_unique<Table>()) {
  FieldItemTable_->setTableName("FORMITEM.DB");
  FormTable_->setTableName("FORM.DB");
}

TForm_FormsPrint::~TForm_FormsPrint() = default;

void TForm_FormsPrint::BeginPrint() {
  found_ = false;
  // A form can take part in several jobs; what an aborted one left goes first.
  processor_.reset();

  bindToClaim(Session(), *FieldItemTable_);
  FieldItemTable_->setRange({Scalar::ofNumber(ItemID)}, {Scalar::ofNumber(ItemID)});
  bindToClaim(Session(), *FormTable_);
  found_ = FormTable_->findKey({Scalar::ofNumber(ItemID)});

  qx::estimate::RecalcClaimCoverages(Session());

  processor_ = std::make_unique<qx::forms::TFormProcessor>();
  const std::filesystem::path folder = qx::db::GetClaimDir(Session());
  processor_->SetDatabase(folder);
  processor_->SelectForm(ItemID);

  // A form whose row has gone is not filled: its page prints empty.
  if (found_ && !FormTable_->fieldByName("LockForm").asBoolean()) {
    qx::paradox::abortSilentlyIf(qx::db::GuardedEdit(FormTable_.get(), kGeneralDbError));
    // The subfield values come from this form's claim.
    qx::forms::TableClaimContext claim(Session());
    qx::forms::FillInForm(folder, ItemID, true, qx::forms::SubfieldValueProc(claim));
    qx::paradox::abortSilentlyIf(qx::db::GuardedPost(FormTable_.get(), kGeneralDbError));
  }
  // SelectForm ran before the fill, so the processor is refreshed last; a locked or missing form
  // passes here too.
  processor_->Refresh();
}

void TForm_FormsPrint::PrintBody(qx::report::Canvas& report) {
  if (!processor_) return;
  processor_->Print(report, found_ ? FormTable_->fieldByName("Version").asInteger() : 0);
}

void TForm_FormsPrint::EndPrint() {
  found_ = false;
  // A local object's destructor drops the processor on every way out, even when a close below
  // throws.
  struct Cleanup {
    TForm_FormsPrint& form;
    ~Cleanup() { form.processor_.reset(); }
  } cleanup{*this};
  if (FieldItemTable_->active()) FieldItemTable_->cancelRange();
  qx::paradox::abortSilentlyIf(qx::db::GuardedClose(FieldItemTable_.get(), kGeneralDbError));
  qx::paradox::abortSilentlyIf(qx::db::GuardedClose(FormTable_.get(), kGeneralDbError));
}

}  // namespace qx::reports::claim
