/*
 * Turns a port's link width into a number of labels and moves the cursor on, remembering an
 * advance past the end.
 */
#include "source/tLabelCursor.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

tLabelCursor::tLabelCursor(const std::vector<std::string>& labels, uint32_t widthPerLabel)
   : _labels(labels), _widthPerLabel(widthPerLabel)
{
}

void tLabelCursor::advanceByWidth(uint32_t width)
{
   // Integer division: at 4 lanes per label, width 8 takes two labels and width 2 takes none.
   const size_t step = width / _widthPerLabel;
   // Compared with the labels left, because _next never exceeds the size and the subtraction
   // cannot wrap.
   if (step > _labels.size() - _next)
   {
      _overrun = true;
      _next = _labels.size();
   }
   else
      _next += step;
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
