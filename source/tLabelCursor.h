// The labels of a link module's ports handed out by link width: each port
// found on the bridges takes the label at the cursor, and every port (the
// upstream one too) moves the cursor on by as many labels as its lanes cover.
// Pure logic, shared by the link walk and the description checker.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nZqKvxManagerPxiPlugin_15_0 {

class tLabelCursor
{
public:
   // `widthPerLabel` must not be 0; the labels must outlive the cursor.
   tLabelCursor(const std::vector<std::string>& labels, uint32_t widthPerLabel);

   bool atEnd() const { return _next >= _labels.size(); }
   // The label at the cursor (not at the end).
   const std::string& current() const { return _labels[_next]; }
   size_t position() const { return _next; }
   // Moves on by width / widthPerLabel labels. An advance that would pass the
   // end stops at the end and leaves the labels not used up exactly.
   void advanceByWidth(uint32_t width);
   // Every label taken, none skipped past the end.
   bool usedUpExactly() const { return !_overrun && _next == _labels.size(); }

private:
   const std::vector<std::string>& _labels;
   const uint32_t _widthPerLabel;
   size_t _next = 0;
   bool _overrun = false;
};

}  // namespace nZqKvxManagerPxiPlugin_15_0
