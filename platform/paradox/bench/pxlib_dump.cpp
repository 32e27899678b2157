// pxlib_dump TABLE.DB: every record of a table as tab-separated text, read by pxlib: the
// anchor that pxdump's time and memory are measured against.
extern "C" {
#include <paradox.h>
}

#include <cstdio>

namespace {
void quiet(pxdoc_t*, int, const char* text, void*) { std::fprintf(stderr, "pxlib: %s\n", text); }
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pxlib_dump TABLE.DB\n");
    return 1;
  }
  PX_boot();
  pxdoc_t* doc = PX_new2(quiet, nullptr, nullptr, nullptr);
  if (!doc || PX_open_file(doc, argv[1]) < 0) return 1;
  const int fields = PX_get_num_fields(doc);
  const int records = PX_get_num_records(doc);
  for (int r = 0; r < records; ++r) {
    pxval_t** vals = PX_retrieve_record(doc, r);
    if (!vals) return 1;
    for (int f = 0; f < fields; ++f) {
      if (f) std::fputc('\t', stdout);
      const pxval_t* v = vals[f];
      bool text = false;
      switch (v->type) {
        case pxfAlpha: case pxfBCD: case pxfBytes: case pxfMemoBLOb: case pxfFmtMemoBLOb:
        case pxfBLOb: case pxfOLE: case pxfGraphic:
          text = true;
          break;
        default:
          break;
      }
      if (!v->isnull) {
        if (text && v->value.str.val) std::fwrite(v->value.str.val, 1, static_cast<size_t>(v->value.str.len), stdout);
        else if (v->type == pxfNumber || v->type == pxfCurrency || v->type == pxfTimestamp) std::printf("%.15g", v->value.dval);
        else if (!text) std::printf("%ld", v->value.lval);
      }
      if (text && v->value.str.val) doc->free(doc, v->value.str.val);
      doc->free(doc, vals[f]);
    }
    doc->free(doc, vals);
    std::fputc('\n', stdout);
  }
  PX_close(doc);
  PX_delete(doc);
  PX_shutdown();
  return 0;
}
