/*
 * Turns a JSON document into text through the tools' shared writer.
 */
#include "tools/zqsyscapture/tCaptureText.h"

#include "tools/common/tJsonText.h"

namespace nZqSysCapture {

std::string jsonText(const ordered_json& j)
{
   return nZqTools::readableJson(j);
}

}  // namespace nZqSysCapture
