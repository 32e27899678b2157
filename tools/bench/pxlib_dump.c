/* pxlib_dump TABLE.DB: every record of a table read through pxlib and printed, one
 * line a record with the fields separated by tabs; the anchor pxdump is measured
 * against. */
#include <paradox.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: pxlib_dump TABLE.DB\n");
    return 2;
  }
  PX_boot();
  pxdoc_t* doc = PX_new();
  if (!doc || PX_open_file(doc, argv[1]) < 0) {
    fprintf(stderr, "pxlib_dump: cannot open %s\n", argv[1]);
    return 1;
  }
  const int fields = PX_get_num_fields(doc), records = PX_get_num_records(doc);
  for (int r = 0; r < records; ++r) {
    pxval_t** values = PX_retrieve_record(doc, r);
    if (!values) continue;
    for (int f = 0; f < fields; ++f) {
      pxval_t* v = values[f];
      if (f) putchar('\t');
      if (!v->isnull) {
        switch (v->type) {
          case pxfAlpha:
          case pxfMemoBLOb:
          case pxfFmtMemoBLOb: fwrite(v->value.str.val, 1, (size_t)v->value.str.len, stdout); break;
          case pxfCurrency:
          case pxfNumber:
          case pxfTimestamp: printf("%g", v->value.dval); break;
          case pxfBLOb:
          case pxfBytes:
          case pxfGraphic:
          case pxfOLE: printf("(%d bytes)", v->value.str.len); break;
          default: printf("%ld", v->value.lval); break;
        }
      }
      if (v->type == pxfAlpha || v->type == pxfMemoBLOb || v->type == pxfFmtMemoBLOb || v->type == pxfBLOb ||
          v->type == pxfBytes || v->type == pxfGraphic || v->type == pxfOLE)
        doc->free(doc, v->value.str.val);
      doc->free(doc, v);
    }
    doc->free(doc, values);
    putchar('\n');
  }
  PX_close(doc);
  PX_delete(doc);
  PX_shutdown();
  return 0;
}
