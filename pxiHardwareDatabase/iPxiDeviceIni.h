// The common base of every hardware description file: how the file is opened
// (read-only, with the class's choice of name matching, then parsed by the
// class) and what the database asks of every description.
#pragma once
#include <cstdint>
#include <string>

#include "pxidrivertools/inifile/cIniFile.h"
#include "zqerr/tStatusRecord.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

class iPxiDeviceIni : public nZqPxiDriverTools_1_0::cIniFile
{
public:
   ~iPxiDeviceIni() override;

   // Opens the file with the class's mode bits (the caller's bits 0 and 1 are
   // replaced) and parses it. A file that cannot be read leaves the codes of
   // cIniFile::open; parse then does nothing.
   void open(const char* filePath, uint32_t mode, tStatusRecord& status) override;

   // Vendor and model of the described device; they overwrite the text.
   virtual void getVendor(std::string& vendor, tStatusRecord& status) = 0;
   virtual void getModel(std::string& model, tStatusRecord& status) = 0;
   virtual bool supportsSysMon();
   // Reads and checks the class's keys once the file is open.
   virtual void parse(tStatusRecord& status) = 0;
   virtual bool opensReadOnly();
   virtual bool usesCaseSensitiveNames();

protected:
   // True for a present, non-zero "SupportsSysMon" of `section`; records
   // nothing in any status of a caller.
   bool sysMonSupportedIn(const char* section);
};

}  // namespace nZqKvxManagerPxiPlugin_15_0
