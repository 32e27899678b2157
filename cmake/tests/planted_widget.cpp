// Planted by the widgets check's own test: a window-free library may not include this.
#include <QLabel>
