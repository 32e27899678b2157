#pragma once
// The memory allocator's settings for the programs that open claims and print them.

namespace qx::base {

// A print makes and drops the same large blocks page after page (the PDF writer's
// page buffers, decoded pictures): they are taken from the heap and its freed top is
// kept for the next page, instead of mapping fresh memory (a fault on every touched
// page) and giving it back each time.  Blocks beyond 32 MB are still mapped apart and
// go back to the system when freed.  Call once at the start of main.
void SetUpAllocator();

}  // namespace qx::base
