// Test helper: a fixture that writes a description file into a fresh folder and
// opens it with an object of a description class, and the table of edited
// files that must fail to open.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/pxiHardwareDatabase/tIniText.h"
#include "tests/pxiHardwareDatabase/tTempFolder.h"
#include "zqerr/tStatusRecord.h"

// A valid base file with some lines changed, and the code that opening it
// leaves.
struct tBadFile
{
   const char* what;
   std::vector<tLineEdit> edits;
   int32_t code;
};

class tDescriptionFileTest : public ::testing::Test
{
protected:
   explicit tDescriptionFileTest(const std::wstring& tag) : folder(tag) {}

   template <class T>
   void open(T& description, const std::string& text, tStatusRecord& into)
   {
      description.open(folder.write("d.ini", text).c_str(), 0, into);
   }

   // Opens each case's edit of `base` with a fresh object of T.
   template <class T>
   void expectBadFiles(const std::string& base, const std::vector<tBadFile>& cases)
   {
      for (const tBadFile& c : cases)
      {
         T description;
         tStatusRecord own;
         open(description, editIni(base, c.edits), own);
         EXPECT_EQ(own.code, c.code) << c.what;
      }
   }

   tTempFolder folder;
   tStatusRecord status;
};
