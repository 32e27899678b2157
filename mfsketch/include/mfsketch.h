#pragma once
/* The converter library's one entry: a metafile (enhanced, Windows or placeable)
   into sketch text.  Returns 1 when the sketch file was written, else 0. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int32_t CONVERT_META_TO_INI(const char* metafilePath, const char* sketchPath, int32_t scaleCode);

#ifdef __cplusplus
}
#endif
