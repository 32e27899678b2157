#pragma once
// The standard claim header block written into a stored report's rich text: the
// insured, claimant, loss location, policy and claim numbers, the company and the
// adjuster, in the text layout (a bordered block), the logo layout or the branded
// layout, chosen as the claim page header chooses it.
#include <cstddef>

#include "qx/richtext/model.h"

namespace qx::paradox {
class Dataset;
}

namespace qx::db {
class ClaimSession;
}

namespace qx::print {

// Inserts the block into text before block `at` (the cursor) when the current row of
// reportTable has "VARNOK Standard Header" true; page gives the text area's width.
// The claim is the session's claims row with its phone book; their errors pass on.
void InsertStandardReportHeader(const qx::db::ClaimSession& session, qx::richtext::Text& text,
                                const qx::richtext::PageSetup& page, qx::paradox::Dataset& reportTable,
                                std::size_t at = 0);
// The two picture layouts (the session's LogoBitmap loaded).
void InsertLogoReportHeader(const qx::db::ClaimSession& session, qx::richtext::Text& text,
                            const qx::richtext::PageSetup& page, qx::paradox::Dataset& reportTable, std::size_t at = 0);
void InsertBrandedReportHeader(const qx::db::ClaimSession& session, qx::richtext::Text& text,
                               const qx::richtext::PageSetup& page, qx::paradox::Dataset& reportTable,
                               std::size_t at = 0);

// The width of the text area in twips: page width less both margins; the whole page
// width when that is not positive.
int ReportTextWidth(const qx::richtext::PageSetup& page);

}  // namespace qx::print
