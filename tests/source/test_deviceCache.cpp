// The device cache and its attribute catalogues, answered through the exports of
// the static library over caches built from records.
#include <gtest/gtest.h>
#include <windows.h>
#include <nlohmann/json.hpp>
#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <cstring>
#include <string>
#include <vector>

#include "source/kvxPluginState.h"
#include "zqerr/Exception.h"
#include "zqerr/codes.h"
#include "zqkvxpxi.h"

using namespace nZqKvxManagerPxiPlugin_15_0;

namespace {

// Stands in for the PXI system description: answers one address, raises a given
// code for every other.
class tTestAccessor : public iSystemDescriptionAccessor
{
public:
   // The address of record 0, and of record 5, which is copied from it. Only these two get a
   // chassis and slot; record 3 at 9:1.2 gets the failure.
   tPciAddress known{5, 0, 0};
   uint32_t chassis = 1;
   uint32_t slot = 2;
   // Tests change this after the cache is built, to see which codes the exports pass on and which
   // they replace.
   int32_t failure = kKvxManErrUnidentified;
   int calls = 0;

   void getChassisAndSlot(const tPciAddress& address, uint32_t& chassisOut, uint32_t& slotOut) override
   {
      // Counted before the address is checked, so a lookup that fails counts as well.
      ++calls;
      // Raises before either output is written, so a failed lookup leaves the caller's chassis and
      // slot as they were.
      if (!(address == known))
         zqerr::raiseWithConstant(failure, "test", __FILE__, __LINE__);
      chassisOut = chassis;
      slotOut = slot;
   }
   void getSystemSlotDevices(std::vector<tSystemSlotDevice>&) override {}
};

// The path comes before the label. Both are strings, so swapping them compiles and shows only in
// the port attributes.
tKvxPort port(uint32_t value, const std::string& path, const std::string& label)
{
   return tKvxPort{value, path, label};
}

// 0: a chassis link module with two ports, reached through its upstream port
// 1: the host link card, built field by field
// 2: a finder device without ports whose link value was read
// 3: a device with texts at the edges
// 4: a link module record with the host link card's model and no ports
// 5: record 0 typed as a host link card, with another model
std::vector<tKvxDevice> sampleRecords()
{
   std::vector<tKvxDevice> records;
   // The type of the last argument picks the constructor: a std::string is the upstream path and
   // leaves the link value unset, an unsigned number is the link value and leaves the path "_".
   // Port 1 has neither number nor path, for the "not supported" answers.
   records.emplace_back(tPciAddress{5, 0, 0}, "ZQ PXIe-4410",
                        std::vector<tKvxPort>{port(3, "MR00,1", "Port 0"), port(kNoNumber, "_", "Port 1")},
                        std::string("MR00"));
   // Both constructors with fields set the type to 20, so a record of type 10 has to be filled in
   // by hand.
   tKvxDevice host;
   host.address = tPciAddress{2, 0, 0};
   host.model = "ZQ PCIe-4410";
   host.deviceType = kDeviceTypeHostLinkCard;
   host.linkValue = kNoNumber;
   host.upstreamPath = kNoValueMarker;
   host.ports.push_back(port(4, "_", "Host"));
   records.push_back(host);
   // The link value has only the top bit set, so the signed export must give INT32_MIN. The u
   // suffix also makes it choose the link value constructor.
   records.emplace_back(tPciAddress{0xFF, 31, 7}, "ZQ PCIe-9999", std::vector<tKvxPort>(), 0x80000000u);
   // With its terminator the model takes 255 + 1 = 256 bytes and just fits the host's buffer; the
   // port path needs 257 and does not. The empty label and upstream path are real values, unlike
   // "_".
   records.emplace_back(tPciAddress{9, 1, 2}, std::string(255, 'm'),
                        std::vector<tKvxPort>{port(0, std::string(256, 'p'), "")}, std::string(""));
   // the slot text "KVX0" goes by the model, whatever the type says
   records.emplace_back(tPciAddress{7, 0, 0}, "ZQ PCIe-4410", std::vector<tKvxPort>(), std::string("_"));
   // Keeps the address and ports of record 0, so its slot text is still looked up as PXI1Slot2
   // although the type says host link card. With record 4 this shows that the model decides, not
   // the type.
   tKvxDevice typed = records[0];
   typed.deviceType = kDeviceTypeHostLinkCard;
   typed.model = "ZQ PCIe-4411";
   records.push_back(typed);
   return records;
}

// Gives every test a fresh cache over the sample records, installed where the exports look for it.
// Tests either call the exports, which return only a code, or call the cache directly through
// descriptionOf when the details of the exception matter.
class DeviceCache : public ::testing::Test
{
protected:
   void SetUp() override
   {
      accessor = boost::make_shared<tTestAccessor>();
      // The cache is handed over to the plug-in's state, which shares the accessor with the
      // fixture; kvxPlugin_finalize destroys it.
      placeDeviceCache(new cPxiKvxDeviceCache(accessor, sampleRecords()));
   }
   // The cache outlives the fixture unless it is finalized here. A test may have finalized
   // already, so this also runs with no cache in place.
   void TearDown() override { kvxPlugin_finalize(); }

   // the description of the exception that a direct call raises
   template <typename Call>
   nlohmann::ordered_json descriptionOf(Call call)
   {
      try
      {
         call();
      }
      catch (const zqerr::Exception& e)
      {
         // The exception's text is itself JSON. The ordered type keeps the keys as they were
         // written, which the test of the key order relies on.
         return nlohmann::ordered_json::parse(e.what());
      }
      catch (...)
      {
         ADD_FAILURE() << "not a status exception";
         // ADD_FAILURE does not stop the test, so the caller gets a null value and should check
         // is_object() before reading fields.
         return nullptr;
      }
      ADD_FAILURE() << "nothing raised";
      return nullptr;
   }

   boost::shared_ptr<tTestAccessor> accessor;
};

// One call and its expected answer; value counts only when code is 0.
struct tI32Case
{
   uint32_t device;
   uint32_t id;
   int32_t code;
   int32_t value;
};

TEST_F(DeviceCache, IntegerAttributes)
{
   // The low bits of an id carry the port index. Record 0 has two ports, so index 1 exists but has
   // no number and is "not supported", while index 2 is past the end and is an invalid parameter.
   const tI32Case cases[] = {
      {0, kKvxManAttrDeviceType, 0, 20},
      {0, kKvxManAttrBusNumber, 0, 5},
      {0, kKvxManAttrPortCount, 0, 2},
      {0, kKvxManAttrPortValue, 0, 3},
      {0, kKvxManAttrPortValue | 1, kKvxManErrAttributeNotSupported, 0},
      {0, kKvxManAttrPortValue | 2, kKvxManErrInvalidParam, 0},  // port index out of range
      {0, kKvxManAttrLinkValue, kKvxManErrAttributeNotSupported, 0},
      {1, kKvxManAttrDeviceType, 0, 10},
      {1, kKvxManAttrPortCount, 0, 1},
      {1, kKvxManAttrLinkValue, kKvxManErrAttributeNotSupported, 0},
      {2, kKvxManAttrBusNumber, 0, 255},
      {2, kKvxManAttrDeviceNumber, 0, 31},
      {2, kKvxManAttrFunctionNumber, 0, 7},
      {2, kKvxManAttrLinkValue, 0, INT32_MIN},  // the 32 bits, unchanged
      {2, kKvxManAttrPortCount, 0, 0},
      {2, kKvxManAttrPortValue, kKvxManErrInvalidParam, 0},  // no ports
      {0, 0x1000000, kKvxManErrInvalidParam, 0},            // not in the catalogue
      {0, 0x1000800, kKvxManErrInvalidParam, 0},
      {0, kKvxManAttrModel, kKvxManErrInvalidParam, 0},     // a string attribute
      {0, kKvxManAttrDeviceType | 1, kKvxManErrInvalidParam, 0},
      {6, kKvxManAttrDeviceType, kKvxManErrInvalidParam, 0},  // device index out of range
      {0xFFFFFFFF, kKvxManAttrDeviceType, kKvxManErrInvalidParam, 0},
   };
   for (const tI32Case& c : cases)
   {
      // A fill pattern that no case expects as a value: if it is still there after a failure, the
      // export did not touch the output.
      int32_t value = 0x5A5A5A5A;
      EXPECT_EQ(kvxPlugin_getDeviceAttributeI32(c.device, c.id, &value), c.code)
         << "device " << c.device << " id 0x" << std::hex << c.id;
      EXPECT_EQ(value, c.code == 0 ? c.value : 0x5A5A5A5A) << "device " << c.device << " id 0x" << std::hex << c.id;
   }
}

TEST_F(DeviceCache, IndexOnANonIndexableAttributeIsReportedBeforeTheDeviceIsLookedUp)
{
   // Called directly because the exports reduce an exception to its code. Here a bad index and a
   // bad device give the same code, and only the message tells them apart.
   const cPxiKvxDeviceCache& cache = *deviceCache();
   int32_t value = 0;
   char buffer[256];
   for (uint32_t id : {kKvxManAttrDeviceType | 1u, kKvxManAttrPortCount | 0x80u})
   {
      // Device 1000 does not exist among the six records, so getting the index message shows that
      // the id was checked first.
      const auto d = descriptionOf([&] { cache.getDeviceAttributeI32(1000, id, &value); });
      ASSERT_TRUE(d.is_object());
      std::vector<std::string> keys;
      for (auto it = d.begin(); it != d.end(); ++it)
         keys.push_back(it.key());
      // Compares the sequence and not just the set: a key added, dropped or moved fails the test.
      EXPECT_EQ(keys, (std::vector<std::string>{"error_constant", "file", "line", "component", "Message"}));
      EXPECT_EQ(d["error_constant"], "kKvxManErrInvalidParam");
      EXPECT_NE(d["file"].get<std::string>().find("cPxiKvxDeviceCache"), std::string::npos);
      EXPECT_TRUE(d["line"].is_number_integer());
      EXPECT_EQ(d["component"], "zqkvxpxi");
      EXPECT_EQ(d["Message"], "Tried to specify an index on a non-indexable attribute.");
   }
   for (uint32_t id : {kKvxManAttrModel | 1u, kKvxManAttrUpstreamPath | 2u, kKvxManAttrSlotText | 1u})
   {
      const auto d = descriptionOf([&] { cache.getDeviceAttributeUTF8(1000, id, buffer); });
      // A missing Message reads as the empty text, so the comparison fails with the id shown.
      EXPECT_EQ(d.value("Message", ""), "Tried to specify an index on a non-indexable attribute.") << std::hex << id;
   }
   // an unknown attribute carries no message
   const auto unknown = descriptionOf([&] { cache.getDeviceAttributeI32(0, 0x1000800, &value); });
   EXPECT_EQ(unknown["error_constant"], "kKvxManErrInvalidParam");
   EXPECT_FALSE(unknown.contains("Message"));
   EXPECT_THROW(cache.getDeviceAttributeI32(0, kKvxManAttrDeviceType, nullptr), zqerr::Exception);
   // getDevice reports a bad index with the standard exception, not a status exception. The
   // exports answer the same index 6 with kKvxManErrInvalidParam.
   EXPECT_THROW(cache.getDevice(6), std::out_of_range);
}

// As tI32Case, for texts: text is compared only when code is 0.
struct tUTF8Case
{
   uint32_t device;
   uint32_t id;
   int32_t code;
   std::string text;
};

TEST_F(DeviceCache, StringAttributes)
{
   // Two kinds of "nothing" are kept apart: the marker "_" is answered as "not supported", while
   // an empty text succeeds and is returned as such.
   const tUTF8Case cases[] = {
      {0, kKvxManAttrModel, 0, "ZQ PXIe-4410"},
      {0, kKvxManAttrUpstreamPath, 0, "MR00"},
      {0, kKvxManAttrPortPath, 0, "MR00,1"},
      {0, kKvxManAttrPortLabel | 1, 0, "Port 1"},
      {0, kKvxManAttrPortPath | 1, kKvxManErrAttributeNotSupported, ""},  // "_"
      {0, kKvxManAttrPortLabel | 2, kKvxManErrInvalidParam, ""},          // port out of range
      {0, kKvxManAttrSlotText, 0, "PXI1Slot2"},
      {1, kKvxManAttrSlotText, 0, "KVX0"},
      {1, kKvxManAttrUpstreamPath, kKvxManErrAttributeNotSupported, ""},
      {2, kKvxManAttrUpstreamPath, kKvxManErrAttributeNotSupported, ""},  // link value read instead
      {2, kKvxManAttrSlotText, kKvxManErrAttributeNotSupported, ""},      // no ports
      {2, kKvxManAttrPortPath, kKvxManErrInvalidParam, ""},
      {3, kKvxManAttrModel, 0, std::string(255, 'm')},                    // the longest that fits
      {3, kKvxManAttrUpstreamPath, 0, ""},                                // empty is a value
      {3, kKvxManAttrPortLabel, 0, ""},
      {3, kKvxManAttrSlotText, kKvxManErrUnidentified, ""},               // the accessor's code
      {0, kKvxManAttrDeviceType, kKvxManErrInvalidParam, ""},             // an integer attribute
      {0, 0x2000600, kKvxManErrInvalidParam, ""},
      {4, kKvxManAttrSlotText, 0, "KVX0"},
      {5, kKvxManAttrSlotText, 0, "PXI1Slot2"},
      {6, kKvxManAttrModel, kKvxManErrInvalidParam, ""},
   };
   for (const tUTF8Case& c : cases)
   {
      // Larger than the 256 bytes the export may fill, so that byte 256 stays a guard. The
      // 255-character model ends with its terminator at index 255, right before it.
      char buffer[300];
      std::memset(buffer, 'x', sizeof buffer);
      EXPECT_EQ(kvxPlugin_getDeviceAttributeUTF8(c.device, c.id, buffer), c.code)
         << "device " << c.device << " id 0x" << std::hex << c.id;
      if (c.code == 0)
         EXPECT_EQ(std::string(buffer), c.text) << "device " << c.device << " id 0x" << std::hex << c.id;
      else
         EXPECT_EQ(buffer[0], 'x') << "written on failure: device " << c.device << " id 0x" << std::hex << c.id;
      EXPECT_EQ(buffer[256], 'x') << "beyond the host's buffer";
   }
}

TEST_F(DeviceCache, ATextTooLongForTheBufferLeavesAnEmptyText)
{
   char buffer[300];
   std::memset(buffer, 'x', sizeof buffer);
   // The path has 256 characters and its terminator would be byte 257. Unlike the failures in the
   // table above, this one does write: it cuts the text to nothing, so the host reads an empty
   // string and not a truncated path.
   EXPECT_EQ(kvxPlugin_getDeviceAttributeUTF8(3, kKvxManAttrPortPath, buffer), kKvxManErrSoftwareFault);
   EXPECT_EQ(buffer[0], '\0');
   EXPECT_EQ(buffer[1], 'x');
   EXPECT_EQ(buffer[256], 'x');
}

TEST_F(DeviceCache, SlotTextAsksTheSystemDescriptionOnlyForChassisDevicesWithPorts)
{
   char buffer[256];
   accessor->failure = kZqDtErrNoFileOpen;  // a failure outside the plug-in's range
   // The host card answers a fixed text and the device without ports has none, so neither reaches
   // the accessor; the zero count below must be read before device 3 is asked.
   ASSERT_EQ(kvxPlugin_getDeviceAttributeUTF8(1, kKvxManAttrSlotText, buffer), 0);  // host link card
   ASSERT_EQ(kvxPlugin_getDeviceAttributeUTF8(2, kKvxManAttrSlotText, buffer), kKvxManErrAttributeNotSupported);
   EXPECT_EQ(accessor->calls, 0);
   // The accessor's kKvxManErrUnidentified comes through unchanged in the table test, but a code
   // from outside the plug-in's range is turned into the general software fault.
   EXPECT_EQ(kvxPlugin_getDeviceAttributeUTF8(3, kKvxManAttrSlotText, buffer), kKvxManErrSoftwareFault);
   EXPECT_EQ(accessor->calls, 1);

   // The largest values show that both numbers are printed unsigned; as signed numbers they would
   // read -1.
   accessor->chassis = 0xFFFFFFFFu;
   accessor->slot = 0xFFFFFFFFu;
   ASSERT_EQ(kvxPlugin_getDeviceAttributeUTF8(0, kKvxManAttrSlotText, buffer), 0);
   EXPECT_STREQ(buffer, "PXI4294967295Slot4294967295");
}

TEST_F(DeviceCache, CountAndFinalize)
{
   uint32_t count = 0;
   ASSERT_EQ(kvxPlugin_getDeviceCount(&count), 0);
   EXPECT_EQ(count, 6u);
   // initialize keeps an existing cache, also when it fails: here the simulated
   // drivers have no system to serve
   SetEnvironmentVariableA("ZQ_SIM_SYSTEM", "no such system.json");
   // The failing code proves that initialize did go to the drivers, so the unchanged count below
   // means that the old cache survived a real attempt.
   EXPECT_EQ(kvxPlugin_initialize(), kKvxManErrSoftwareFault);
   ASSERT_EQ(kvxPlugin_getDeviceCount(&count), 0);
   EXPECT_EQ(count, 6u);

   // The weak pointer watches without owning. Once the fixture drops its own reference, the cache
   // is the one remaining owner, and the accessor's end marks the end of the cache.
   boost::weak_ptr<tTestAccessor> watch = accessor;
   accessor.reset();
   EXPECT_FALSE(watch.expired());  // the cache keeps its reference
   kvxPlugin_finalize();
   EXPECT_TRUE(watch.expired());
   EXPECT_EQ(deviceCache(), nullptr);
   // Without a cache the export fails with a code, although the output pointer is valid.
   EXPECT_EQ(kvxPlugin_getDeviceCount(&count), kKvxManErrSoftwareFault);

   // Fetching from a null cache is where that code comes from; the description names the cache's
   // source file and the plug-in as component.
   const auto d = descriptionOf([] { fetchDeviceCache(nullptr); });
   EXPECT_EQ(d["error_constant"], "kKvxManErrSoftwareFault");
   EXPECT_NE(d["file"].get<std::string>().find("cPxiKvxDeviceCache"), std::string::npos);
   EXPECT_EQ(d["component"], "zqkvxpxi");
}

TEST(DeviceRecord, ConstructorsFillEveryField)
{
   const std::vector<tKvxPort> ports{port(1, "p", "l")};
   // 42u selects the constructor for a link value that was read, and so the path becomes the
   // marker "_".
   const tKvxDevice read(tPciAddress{1, 2, 3}, "m", ports, 42u);
   EXPECT_EQ(read.deviceType, 20u);
   EXPECT_EQ(read.linkValue, 42u);
   EXPECT_EQ(read.upstreamPath, "_");
   ASSERT_EQ(read.ports.size(), 1u);
   const tKvxDevice walked(tPciAddress{1, 2, 3}, "m", ports, std::string("MR01"));
   EXPECT_EQ(walked.deviceType, 20u);
   // The other constructor: with a path given, the link value becomes 0xFFFFFFFF, which stands for
   // no number.
   EXPECT_EQ(walked.linkValue, 0xFFFFFFFFu);
   EXPECT_EQ(walked.upstreamPath, "MR01");
   // Pins the exact texts, since the model decides the slot text: a changed letter would turn a
   // host link card into a device that is looked up by chassis and slot.
   EXPECT_EQ(kModelLinkModuleA, "ZQ PXIe-4410");
   EXPECT_EQ(kModelLinkModuleB, "ZQ PXIe-4411");
   EXPECT_EQ(kModelHostLinkCard, "ZQ PCIe-4410");
   EXPECT_EQ(kHostSlotText, "KVX0");
}

}  // namespace
