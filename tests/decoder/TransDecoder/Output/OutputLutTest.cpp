// The output converter's LUT slots (the four profile files loaded at creation, the engine behind
// them or none) and the LUT setters a running pipeline answers the control port with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <mutex>

#include "Common/Profile.h"
#include "Convert/OutputConverter.h"
#include "TransDecoder/Output/AVOutput.h"
#include "TransDecoder/Output/OutputLut.h"
#include "decoder/Convert/LutKit.h"

using mediatest::CaptureOut;
using lutkit::Rgb;

namespace {

// Drives the output converter's four LUT slots in two ways: from the profile keys read when a
// converter is created, and through the setter functions while a converter exists or not. The
// setters act on the global OutConvert, so the fixture creates and deletes it under DecoderMutex
// and opens the profile before any converter. Tests write small LUT files into a temporary
// directory, capture the log, and check return values, slot state and log lines; the last one
// follows a LUT down to pixel values.
const std::string kCube3D = lutkit::Cube3D(2, [](Rgb v) { return Rgb{v[1], v[2], v[0]}; });  // R from G ...
// The curve is an inversion, full output at input 0 and none at input 1, so it differs from an
// identity.
const std::string kCube1D = "LUT_1D_SIZE 2\n1 1 1\n0 0 0\n";
const std::string kBands = "0 1 1 0 0\n";

class OutputLutTest : public testing::Test {
protected:
    void SetUp() override
    {
        CaptureOut([&] { ProfileInit(nullptr, dir.file("decoder.xml").c_str(), "DA_TEST", false); });
    }
    // Also called by hand inside SettersLoadInstallAndRemove, so it must leave a state from which
    // SetUp can start again. The converter goes before the profile closes.
    void TearDown() override
    {
        CaptureOut([] {
            std::lock_guard<MutexObj> hold(DecoderMutex);
            delete OutConvert;
            // Without the reset, the next TearDown of a test that never calls Open would delete
            // the same object twice; deleting a null pointer does nothing.
            OutConvert = nullptr;
            ProfileClose();
        });
        // The environment belongs to the whole process, so an "off" left behind would take the
        // device away from later tests.
        unsetenv("ORVEL_METAL_DEVICE");
    }
    // Returns the full path, so a call can stand directly as the argument of a profile key or a
    // setter.
    std::string Write(const std::string& name, const std::string& text)
    {
        testutil::WriteFile(dir.file(name), text);
        return dir.file(name);
    }
    void Open()
    {
        CaptureOut([] {
            std::lock_guard<MutexObj> hold(DecoderMutex);
            OutConvert = COutputConverter::Create();
        });
        ASSERT_NE(OutConvert, nullptr);
    }

    testutil::TempDir dir;
};

// Gives each slot a different fate: a good cube, a missing file, a malformed curve and good bands.
// One bad file must not keep the other slots from loading.
TEST_F(OutputLutTest, TheConverterLoadsTheProfilesFiles)
{
    DefSection->SetStr("LUT_3d1_file", Write("art.cube", kCube3D).c_str());
    DefSection->SetStr("LUT_3d2_file", dir.file("missing.cube").c_str());
    // The first data row has two values where three are needed, hence the error for row #0
    // expected below.
    DefSection->SetStr("LUT_1d1_file", Write("bad.cube", "LUT_1D_SIZE 2\n0 0\n").c_str());
    DefSection->SetStr("LUT_fc_file", Write("zones.fc", kBands).c_str());
    std::unique_ptr<COutputConverter> conv;
    // The converter is a local one and not OutConvert, so the test decides when it dies and can
    // capture the destruction log.
    std::string log = CaptureOut([&] { conv.reset(COutputConverter::Create()); });
    for (const char* line : {"OUTC: Create OutputConverter", "OUTC: Try to create ConvertLut", "OUTC: ConvertLut created",
                             "LUT1: Err read Data #0"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
    EXPECT_EQ(log.find("missing.cube"), std::string::npos) << log;  // 3D loads are silent
    EXPECT_TRUE(conv->HasArt3D());
    EXPECT_FALSE(conv->HasCal3D());
    EXPECT_FALSE(conv->HasCal1D());
    EXPECT_TRUE(conv->HasFalseColor());
    conv->RemFalseColor();
    EXPECT_FALSE(conv->HasFalseColor());
    log = CaptureOut([&] { conv.reset(); });
    EXPECT_NE(log.find("OUTC: Destroy OutputConverter"), std::string::npos);
    EXPECT_NE(log.find("OUTC: Destroy ConvertLut"), std::string::npos);
}

// Creation still yields a converter when the device is off, but one without an engine: each add
// returns false and each remove on an empty slot has to be harmless.
TEST_F(OutputLutTest, WithoutADeviceNoSlotTakesALut)
{
    setenv("ORVEL_METAL_DEVICE", "off", 1);
    DefSection->SetStr("LUT_3d1_file", Write("art.cube", kCube3D).c_str());
    std::unique_ptr<COutputConverter> conv;
    const std::string log = CaptureOut([&] { conv.reset(COutputConverter::Create()); });
    EXPECT_NE(log.find("OUTC: Try to create ConvertLut"), std::string::npos) << log;
    EXPECT_NE(log.find("MLUT: MTL Device not opened"), std::string::npos) << log;
    EXPECT_EQ(log.find("ConvertLut created"), std::string::npos) << log;
    ColorLut3D cube;
    // The cube itself loads without a device, so the refusals below come from the absent engine
    // and not from a bad LUT.
    ASSERT_TRUE(cube.LoadFromFile(dir.file("art.cube").c_str(), false));
    FalseColorRec band{0, 1, 1, 0, 0, 1};
    unsigned short curve[2] = {0, 65535};
    EXPECT_FALSE(conv->AddArt3D(cube));
    EXPECT_FALSE(conv->AddCal3D(cube));
    EXPECT_FALSE(conv->AddFalseColor(&band, 1));
    EXPECT_FALSE(conv->AddCal1D(curve, 2));
    conv->RemArt3D();
    conv->RemCal3D();
    conv->RemCal1D();
    conv->RemFalseColor();
    EXPECT_FALSE(conv->HasArt3D() || conv->HasCal3D() || conv->HasCal1D() || conv->HasFalseColor());
    CaptureOut([&] { conv.reset(); });
}

// One row per setter: a text its parser accepts, and the slot it must fill. Both 3D setters get
// the same cube, so only the slot check can tell whether they are wired the right way round.
struct Setter {
    const char* name;
    int (*set)(const char*);
    std::string text;
    std::function<bool(COutputConverter&)> has;
};

TEST_F(OutputLutTest, SettersLoadInstallAndRemove)
{
    const Setter setters[] = {
        {"3D1", OutputLut3D1File, kCube3D, [](COutputConverter& c) { return c.HasArt3D(); }},
        {"3D2", OutputLut3D2File, kCube3D, [](COutputConverter& c) { return c.HasCal3D(); }},
        {"1D1", OutputLut1D1File, kCube1D, [](COutputConverter& c) { return c.HasCal1D(); }},
        {"FC", OutputFCFile, kBands, [](COutputConverter& c) { return c.HasFalseColor(); }},
    };
    // One text has to fail in four parsers: it has size headers of both LUT kinds but no data
    // rows, and a line that is not made of numbers.
    const std::string broken = Write("broken.txt", "LUT_3D_SIZE 2\nLUT_1D_SIZE 2\nALPHA x\n");
    for (const Setter& s : setters) {
        const std::string good = Write(std::string(s.name) + ".lut", s.text);
        // No pipeline: a good file answers 0 (the next converter loads the stored path), a bad one -1.
        CaptureOut([&] {
            EXPECT_EQ(s.set(good.c_str()), 0) << s.name;
            EXPECT_EQ(s.set(broken.c_str()), -1) << s.name;
            EXPECT_EQ(s.set(""), 0) << s.name;
        });
        // From here on a converter exists, so the same setters have to change a live slot as well
        // as answer.
        Open();
        CaptureOut([&] {
            EXPECT_EQ(s.set(good.c_str()), 0) << s.name;
            EXPECT_TRUE(s.has(*OutConvert)) << s.name;
            EXPECT_EQ(s.set(broken.c_str()), -1) << s.name;
            EXPECT_TRUE(s.has(*OutConvert)) << s.name << ": the LUT before stays";
            EXPECT_EQ(s.set(nullptr), 0) << s.name;
            EXPECT_FALSE(s.has(*OutConvert)) << s.name;
        });
        // Restarting the fixture by hand lets the next setter begin without a converter again.
        // Ending on SetUp leaves a profile open for the framework's own TearDown.
        TearDown();
        SetUp();
    }
}

// A good file fails here with -1 because a converter exists but cannot install it; with no
// converter at all the same file answers 0.
TEST_F(OutputLutTest, ASetterOnAConverterWithoutEngineFails)
{
    setenv("ORVEL_METAL_DEVICE", "off", 1);
    Open();
    const std::string path = Write("art.cube", kCube3D);
    int result = 0;
    const std::string log = CaptureOut([&] { result = OutputLut3D1File(path.c_str()); });
    EXPECT_EQ(result, -1);
    EXPECT_NE(log.find("OUTC: Artistic 3D LUT " + path + " not installed"), std::string::npos) << log;
}

TEST_F(OutputLutTest, ALutSetIsAppliedToFrames)
{
    Open();
    CaptureOut([&] { ASSERT_EQ(OutputLut3D1File(Write("swap.cube", kCube3D).c_str()), 0); });
    // Full-range RGB 4:4:4 has three whole planes and needs no colour matrix or range scaling, so
    // the cube alone explains the result.
    lutkit::Frame f(4, 2, SAMPLING_444, 8, ENCODING_RGB, RANGE_FULL);
    f.Fill([](int plane, int, int) { return 50 * (plane + 1); });  // G 50, B 100, R 150
    ConvertLut* engine = static_cast<CRealConverter*>(OutConvert)->Engine();
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(engine->InplaceFrame(&f.f, nullptr, nullptr));
    // The cube stores only the eight corner colours, so 50, 100 and 150 come from interpolation.
    // Swapping channels is linear, which makes the interpolated values exact.
    EXPECT_EQ(f.Get(2, 3, 1), 50);   // R takes G
    EXPECT_EQ(f.Get(0, 3, 1), 100);  // G takes B
    EXPECT_EQ(f.Get(1, 3, 1), 150);  // B takes R
}

}  // namespace
