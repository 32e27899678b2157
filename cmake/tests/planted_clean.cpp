// Planted by the widgets check's own test: a source that includes no widget.
#include <QImage>
