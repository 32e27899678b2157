#include <gtest/gtest.h>

#include "qx/base/ui_qt.h"

using qx::base::QtUiService;

TEST(QtUiService, TranslatesPlatformFilters) {
  EXPECT_EQ(QtUiService::qtFilter("Claim Archives (*.qxr)|*.qxr|All Files|*.*"),
            "Claim Archives (*.qxr);;All Files (*)");
  EXPECT_EQ(QtUiService::qtFilter("Images|*.jpg;*.bmp"), "Images (*.jpg *.bmp)");
}
