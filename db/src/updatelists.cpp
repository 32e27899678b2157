// The field lists of the update pass's structure steps, in list order.
#include <map>
#include <string>

#include "qx/base/format.h"
#include "qx/db/tabledefs.h"
#include "qx/db/updatepass.h"

namespace qx::db {

namespace {

// Fixed-size types carry size 0 or 1 as the lists always did; the engine ignores it.
TMyFieldType A(const char* n, int size) { return {n, fldtype::String, fldsub::None, size, 0}; }
TMyFieldType M(const char* n, int size) { return {n, fldtype::Blob, fldsub::Memo, size, 0}; }
TMyFieldType B(const char* n) { return {n, fldtype::Blob, fldsub::Binary, 0, 0}; }
TMyFieldType L(const char* n) { return {n, fldtype::Boolean, fldsub::None, 1, 0}; }
TMyFieldType S(const char* n) { return {n, fldtype::Int16, fldsub::None, 1, 0}; }
TMyFieldType I(const char* n) { return {n, fldtype::Int32, fldsub::None, 1, 0}; }
TMyFieldType Auto(const char* n) { return {n, fldtype::Int32, fldsub::AutoInc, 1, 0}; }
TMyFieldType N(const char* n) { return {n, fldtype::Float, fldsub::None, 1, 0}; }
TMyFieldType Money(const char* n) { return {n, fldtype::Float, fldsub::Money, 1, 0}; }
TMyFieldType D(const char* n) { return {n, fldtype::Date, fldsub::None, 1, 0}; }

using List = std::vector<TMyFieldType>;

List repairsList() {
  return {Money("VkrUCCost"), Money("ContUCCost"), I("OrigUnique"), Money("STRDep"), Money("STNRDep"),
          Money("STACV"), Money("SpentAmt"), Money("SpentTax"), Money("ItemLimit"), Money("ItemLimitShadow"),
          D("DateOfReceipt"), D("DatePaid"), A("CheckNumber", 10), L("ItemPaid"), Auto("RepUniqueID"),
          L("isDTI"), Money("MSRP"), I("Year"), M("Features", 1), A("OrigModel", 13), I("OrigYear"),
          M("OrigFeatures", 1), D("ExperationDate"), L("PrintFeatures"), A("VCode", 3), N("MQuantity"),
          Money("MRCV"), Money("MDepreciation"), Money("MACV"), Money("MMat_RCV"), Money("MMat_DEP"),
          Money("MMat_ACV"), Money("MLab_RCV"), Money("MLab_DEP"), Money("MLab_ACV"), Money("MEquip_RCV"),
          Money("MEquip_Dep"), Money("MEquip_ACV"), Money("MSTAmount"), Money("MSTRDep"), Money("MSTNRDep"),
          Money("MSTACV"), I("Condition")};
}

List addonsList() { return {I("Mitigation"), L("IsInMold"), L("ComputeAmt"), N("HrsLabor"), Money("MatAmt")}; }

List customList() {
  List r = repairsList();
  r.resize(25);
  for (auto& f : r)
    if (f.Name == "RepUniqueID") f = I("RepUniqueID");
  r.push_back(I("CustomCat"));
  r.push_back(N("OrderNo"));
  return r;
}

std::map<std::string, List> makeLists() {
  std::map<std::string, List> m;
  m["LOCALPB"] = {L("Mortgagee"), A("ContactID", 30)};
  m["MTADDS"] = m["LOCALPB"];
  m["CLAIMS"] = {I("SRVClaimID"), I("CLVersion"), D("CLVerDate"), A("AssignmentID", 30), Money("MBuilding_RCV"),
                 Money("MAPS_RCV"), Money("MContents_RCV"), Money("MBuilding_Claim"), Money("MAPS_Claim"),
                 Money("MContents_Claim"), I("ClaimType"), I("ClaimStatus"), L("ClaimIsClosed"), I("CompanyUID"),
                 I("RegionUID"), I("OfficeUID"), I("DepartmentUID"), I("EmployeeUID"),
                 A("Claimant_Last_Name", 36), A("Claimant_First_Name", 18), A("Claimant_Initial", 1),
                 A("Claimant_Type", 14), A("Claimant_Prefix", 4), M("Claimant_Street", 40),
                 A("Claimant_City", 30), A("Claimant_State", 10), A("Claimant_Zip", 10), A("Claimant_County", 24),
                 A("Claimant_Home_Phone", 16), A("Claimant_Work_Phone", 16), A("Claimant_Work_Ext", 6),
                 A("Claimant_Fax", 16)};
  m["REPAIRS"] = repairsList();
  m["ESTIMATE"] = {L("DebrisPercentofEst"), N("DebrisPercent"), L("DebrisIsTax"), L("DebrisBeforeOandP"),
                   Money("DebrisRCV"), I("NewSTMethod"), Money("STRDep"), Money("STNRDep"), Money("STACV"),
                   Money("DTIDiff"), D("DateOfEstimate"), A("TessaryID", 30), L("TrackMold"), I("ParentID"),
                   D("DateOfSupplement"), L("Locked"), L("isSupplement"), I("OrigEstType"), A("ClmBrkOut", 20)};
  m["AREAS"] = {I("HighestSplit"), L("IsElevation"), L("DrawMe"), I("Pic1"), I("Pic2")};
  m["ROOFS"] = {N("WallSQFT"), N("CeilingSQFT"), N("FloorSQFT"), N("UpperPerimeter"), N("LowerPerimeter"),
                I("Quadrant"), N("Offset"), I("DoorType"), I("Hinged"), I("Swings")};
  m["ADDONS"] = addonsList();
  m["MTADDONS"] = addonsList();
  m["FORM"] = {S("Version")};
  m["REPORT"] = {L("Locked"), B("LockedReport")};
  m["CUSTOM"] = customList();
  m["MESSAGES"] = {L("HasFlagChanged")};
  return m;
}

}  // namespace

const std::vector<TMyFieldType>& UpdateFieldList(std::string_view table) {
  static const std::map<std::string, List> lists = makeLists();
  static const List none;
  const auto it = lists.find(qx::base::UpperCase(std::string(table)));
  return it == lists.end() ? none : it->second;
}

}  // namespace qx::db
