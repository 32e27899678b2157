#pragma once
// How the process's heap treats the large blocks of pictures.

namespace qx::base {

// Called first thing by the programs: a freed block below 32 MB (a photo's pixels, its
// stored bytes) stays in the heap for the next picture instead of going back to the
// system and coming again as fresh pages.  Larger blocks, and more than 64 MB left free
// at the heap's top, still go back.
void KeepPictureMemory();

}  // namespace qx::base
