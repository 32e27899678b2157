#pragma once
// The claim's components: the tables of stored items the enclosure outline lists, one
// group each, and the print kinds recall by group.  A component's tag names its group;
// an estimate component's tag is also the EstimateType of the ESTIMATE.DB rows it
// lists, so the sample tools write these values too.

namespace qx::db {

inline constexpr int kComponentPhotos = 1;             // IMAGE.DB
inline constexpr int kComponentBuildingEstimate = 2;   // ESTIMATE.DB, EstimateType 2
inline constexpr int kComponentReports = 3;            // REPORT.DB
inline constexpr int kComponentForms = 4;              // FORM.DB
inline constexpr int kComponentValuations = 6;         // VALUE.DB
inline constexpr int kComponentDiagrams = 7;           // DIAGS.DB
inline constexpr int kComponentApsEstimate = 8;        // ESTIMATE.DB, EstimateType 8
inline constexpr int kComponentContentsEstimate = 9;   // ESTIMATE.DB, EstimateType 9
inline constexpr int kComponentAleEstimate = 10;       // ESTIMATE.DB, EstimateType 10
inline constexpr int kComponentNotebooks = 11;         // BOOKS.DB
inline constexpr int kComponentScannedDocuments = 16;  // SCNDOC.DB

// The components that list estimates, one kind of estimate each.
constexpr bool IsEstimateComponent(int tag) {
  return tag == kComponentBuildingEstimate || tag == kComponentApsEstimate || tag == kComponentContentsEstimate ||
         tag == kComponentAleEstimate;
}

}  // namespace qx::db
