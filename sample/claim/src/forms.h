#pragma once
// The sample claim's stored claim forms ("FORM.DB" and "FORMITEM.DB").
#include <filesystem>

namespace qx::sample::detail {

void fillForms(const std::filesystem::path& folder);

}  // namespace qx::sample::detail
