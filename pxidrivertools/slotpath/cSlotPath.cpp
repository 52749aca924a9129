#include "pxidrivertools/slotpath/cSlotPath.h"

#include <climits>
#include <cstring>

#include "pxidrivertools/StatusChainedAllocators.h"
#include "zqerr/codes.h"

namespace nZqPxiDriverTools_1_0 {

namespace {

// Gives 0 to 15, or -1 for any other character. The terminating NUL also gives -1, which lets
// fromText test characters in sequence without running past the end of the text.
int hexValue(char c)
{
   if (c >= '0' && c <= '9')
      return c - '0';
   if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
   if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
   return -1;
}

bool isBlank(char c)
{
   return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads a decimal number as "%d" does (leading blanks, an optional sign, digits)
// from [*text, end); false when there are no digits or the value overflows.
bool readDecimal(const char*& text, const char* end, int& value)
{
   // Works on a copy of the position, so a failed read leaves the caller's text and value
   // unchanged.
   const char* p = text;
   while (p < end && isBlank(*p))
      ++p;
   bool negative = false;
   if (p < end && (*p == '+' || *p == '-'))
      negative = *p++ == '-';
   if (p >= end || *p < '0' || *p > '9')
      return false;
   long long number = 0;
   while (p < end && *p >= '0' && *p <= '9')
   {
      number = number * 10 + (*p++ - '0');
      // Stopping here keeps the 64-bit number from overflowing on long digit runs. The extra 1
      // admits the magnitude of INT_MIN: 2147483648 passes here and is refused below unless a
      // minus sign came first.
      if (number > static_cast<long long>(INT_MAX) + 1)
         return false;
   }
   if (negative)
      number = -number;
   if (number > INT_MAX || number < INT_MIN)
      return false;
   value = static_cast<int>(number);
   text = p;
   return true;
}

// A traversal map token "d<n>f<n>" with nothing after the second number.
bool readDeviceFunction(const char* token, const char* end, int& device, int& function)
{
   // In "d28f0" the first number stops at the 'f' and the second at the end, giving 28 and 0. On
   // failure device may already have been set.
   const char* p = token;
   if (p >= end || *p++ != 'd' || !readDecimal(p, end, device))
      return false;
   if (p >= end || *p++ != 'f' || !readDecimal(p, end, function))
      return false;
   return p == end;
}

}  // namespace

cSlotPath::cSlotPath() = default;

cSlotPath::cSlotPath(const cSlotPath& other)
{
   copyNodes(other);
}

cSlotPath& cSlotPath::operator=(const cSlotPath& other)
{
   if (this != &other)
   {
      clear();
      _status = tStatusRecord();
      copyNodes(other);
   }
   return *this;
}

cSlotPath::~cSlotPath()
{
   clear();
}

void cSlotPath::copyNodes(const cSlotPath& other)
{
   _root = other._root;
   // The status is taken before the nodes, so that a failure recorded by pushBack is not
   // overwritten.
   _status = other._status;
   for (const tNode* node = other._front; node; node = node->next)
      if (!pushBack(node->value, _status))
         break;
}

bool cSlotPath::usable(tStatusRecord& status) const
{
   if (_status.isFatal())
   {
      mergeRecord(&status, &_status);
      return false;
   }
   return status.isNotFatal();
}

bool cSlotPath::pushFront(uint8_t value, tStatusRecord& status)
{
   tNode* node = StatusChainedAllocators::create<tNode>(status);
   if (!node)
      return false;
   node->previous = nullptr;
   node->next = _front;
   node->value = value;
   if (_front)
      _front->previous = node;
   else
      _back = node;
   _front = node;
   ++_count;
   return true;
}

bool cSlotPath::pushBack(uint8_t value, tStatusRecord& status)
{
   tNode* node = StatusChainedAllocators::create<tNode>(status);
   if (!node)
      return false;
   node->previous = _back;
   node->next = nullptr;
   node->value = value;
   if (_back)
      _back->next = node;
   else
      _front = node;
   _back = node;
   ++_count;
   return true;
}

// Does nothing on an empty path, so a surplus "-" in a traversal map has no effect and records no
// error.
void cSlotPath::popFront()
{
   tNode* node = _front;
   if (!node)
      return;
   _front = node->next;
   if (_front)
      _front->previous = nullptr;
   else
      _back = nullptr;
   --_count;
   StatusChainedAllocators::destroy(node);
}

// Leaves _root and _status as they are; fromText and the assignment operator set those themselves.
void cSlotPath::clear()
{
   while (_front)
      popFront();
}

void cSlotPath::addNode(uint8_t device, uint8_t function, tStatusRecord& status)
{
   if (!usable(status))
      return;
   // Device 28, function 0 gives 28 * 8 + 0 = 224, hexadecimal E0.
   pushFront(static_cast<uint8_t>((device << 3) | function), status);
}

void cSlotPath::fromText(const char* text, tStatusRecord& status)
{
   if (!usable(status))
      return;
   clear();
   _root = 0;
   if (!text)
   {
      ZQ_SET_CODE(&status, kZqDtErrInvalidArgument);
      return;
   }

   const char* p = text;
   // The prefix is optional: without it the root stays 0 and the text is read as nodes from its
   // start.
   if (p[0] == 'M' && p[1] == 'R' && hexValue(p[2]) >= 0 && hexValue(p[3]) >= 0 && p[4] == ':')
   {
      _root = static_cast<uint8_t>(hexValue(p[2]) * 16 + hexValue(p[3]));
      p += 5;
   }
   // A prefix alone, such as "MR00:", is a valid path without nodes.
   if (*p == '\0')
      return;

   for (;;)
   {
      // one or two hexadecimal digits, blanks before them skipped
      const char* digits = p;
      while (isBlank(*digits))
         ++digits;
      if (hexValue(*digits) < 0)
      {
         ZQ_SET_CODE(&status, kZqDtErrInvalidArgument);
         return;
      }
      int value = hexValue(*digits++);
      // "E0" gives 14 * 16 + 0 = 224. A third digit is not taken in; it ends the path below.
      if (hexValue(*digits) >= 0)
         value = value * 16 + hexValue(*digits++);
      if (!pushBack(static_cast<uint8_t>(value), status))
         return;
      // The next node follows a comma; a comma at the end of the text and
      // anything else after a node end the path.
      if (digits[0] != ',' || digits[1] == '\0')
         return;
      p = digits + 1;
   }
}

void cSlotPath::toText(tTextBuffer& text, tStatusRecord& status) const
{
   if (!usable(status))
      return;
   text.clear();
   if (!text.appendFormat(status, "MR%02X:", _root))
      return;
   // The nodes are built apart so that cutting the last comma cannot touch the prefix; an empty
   // path gives just "MR00:".
   tTextBuffer nodes;
   for (const tNode* node = _front; node; node = node->next)
      if (!nodes.appendFormat(status, "%02X,", node->value))
         return;
   if (!nodes.isEmpty())
      nodes.truncate(nodes.length() - 1);
   text.append(nodes.c_str(), nodes.length(), status);
}

void cSlotPath::applyTraversalMap(const char* map, tStatusRecord& status, size_t* refusedAt)
{
   if (refusedAt != nullptr)
      *refusedAt = std::string::npos;
   if (!usable(status))
      return;
   if (!map)
   {
      ZQ_SET_CODE(&status, kZqDtErrInvalidArgument);
      return;
   }
   const char* token = map;
   while (*token != '\0')
   {
      const char* end = std::strchr(token, ',');
      if (!end)
         end = token + std::strlen(token);

      int device = 0;
      int function = 0;
      if (end - token == 1 && *token == '-')
      {
         popFront();
      }
      else if (readDeviceFunction(token, end, device, function))
      {
         addNode(static_cast<uint8_t>(device), static_cast<uint8_t>(function), status);
         if (status.isFatal())
            return;
      }
      else
      {
         ZQ_SET_CODE(&status, kZqDtErrInvalidArgument);
         if (refusedAt != nullptr)
            *refusedAt = static_cast<size_t>(token - map);
         return;
      }

      if (*end == '\0')
         return;
      token = end + 1;  // a comma at the very end ends the map
   }
}

void cSlotPath::applyTraversalMap(const std::string& map, tStatusRecord& status, size_t* refusedAt)
{
   applyTraversalMap(map.c_str(), status, refusedAt);
}

void cSlotPath::getStatus(tStatusRecord& status) const
{
   mergeRecord(&status, &_status);
}

// A result of 0 can also be a real node (device 0, function 0), so compare the index with
// getNodeCount() to tell them apart.
uint8_t cSlotPath::getNode(size_t index) const
{
   const tNode* node = _front;
   while (node && index-- > 0)
      node = node->next;
   return node ? node->value : 0;
}

bool cSlotPath::operator==(const cSlotPath& other) const
{
   if (_root != other._root || _count != other._count)
      return false;
   for (const tNode *a = _front, *b = other._front; a && b; a = a->next, b = b->next)
      if (a->value != b->value)
         return false;
   return true;
}

}  // namespace nZqPxiDriverTools_1_0
