/*
 * Exercises reference-counted modules through small test modules whose initialisers and shutdowns
 * write to a shared Log, so the order of opening and closing can be compared line by line.
 * FailInit makes a chosen initialiser fail, which shows how a partly opened module is unwound and
 * how often the failure is reported. The modules are globals whose counts outlast a test, so the
 * fixture clears the log and flags beforehand and requires the counts to be back at 0 afterwards.
 */
#include "kit/core/Module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

// Every test module logs "<name>+" when it initialises and "<name>-" when it
// shuts down; FailInit makes a module's initialiser fail with 0x4200 + index.
std::vector<std::string> Log;
// Shares its index with Names and with the N of Init and Shut.
bool FailInit[8];
const char* const Names[8] = {"Five", "D1", "D2", "D3", "D4", "D5", "Twice", "Own"};

// The line is logged before the flag is looked at, so a failing initialiser still leaves its \"+\"
// behind.
template <int N>
Status Init() {
  Log.push_back(std::string(Names[N]) + "+");
  return FailInit[N] ? Status_Make(0x4200 + N) : nullptr;
}
template <int N>
void Shut() {
  Log.push_back(std::string(Names[N]) + "-");
}

}  // namespace

DEFINE_MODULE(D1Module, {Init<1>, Shut<1>});
DEFINE_MODULE(D2Module, {Init<2>, Shut<2>});
DEFINE_MODULE(D3Module, {Init<3>, Shut<3>});
DEFINE_MODULE(D4Module, {Init<4>, Shut<4>});
DEFINE_MODULE(D5Module, {Init<5>, Shut<5>});
// The first pair is the module's own initialiser and shutdown; the pairs after it are dependencies
// in opening order.
DEFINE_MODULE(FiveModule, {Init<0>, Shut<0>}, {D1Module_Open, D1Module_Close}, {D2Module_Open, D2Module_Close},
              {D3Module_Open, D3Module_Close}, {D4Module_Open, D4Module_Close}, {D5Module_Open, D5Module_Close});
DEFINE_MODULE(TwiceModule, {Init<6>, Shut<6>}, {D1Module_Open, D1Module_Close}, {D2Module_Open, D2Module_Close},
              {D1Module_Open, D1Module_Close});
// With no initialiser of its own to log, this module shows in the Log only through D2 and D3.
DEFINE_MODULE(MidModule, {Module_NoInit, Noop}, {D2Module_Open, D2Module_Close}, {D3Module_Open, D3Module_Close});
DEFINE_MODULE(OuterModule, {Init<7>, Shut<7>}, {D1Module_Open, D1Module_Close}, {MidModule_Open, MidModule_Close});
DEFINE_MODULE(PlaceholderModule, {Init<7>, Shut<7>}, {Noop_ReturnZero, Noop_Void}, {D1Module_Open, D1Module_Close});

// A's definition names B's open and close functions, so B must be declared before either is
// defined.
DECLARE_MODULE(CycleBModule);
DEFINE_MODULE(CycleAModule, {Init<1>, Shut<1>}, {CycleBModule_Open, CycleBModule_Close});
DEFINE_MODULE(CycleBModule, {Init<2>, Shut<2>}, {CycleAModule_Open, CycleAModule_Close});

namespace {

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log.clear();
    for (bool& f : FailInit) f = false;
  }
  void TearDown() override {
    for (Module* m : {&D1Module, &D2Module, &D3Module, &D4Module, &D5Module, &FiveModule, &TwiceModule, &MidModule,
                      &OuterModule, &PlaceholderModule, &CycleAModule, &CycleBModule}) {
      EXPECT_EQ(m->referenceCount, 0) << m->name << " left open";
    }
    // The depth must return to 0 after failed opens too, not just after successful ones.
    EXPECT_EQ(ModuleNestingDepth, 0);
  }
  using Lines = std::vector<std::string>;
};

TEST_F(ModuleTest, OpensDependenciesFirstAndClosesInReverse) {
  ASSERT_STATUS(FiveModule.Open(), 0);
  EXPECT_EQ(Log, (Lines{"D1+", "D2+", "D3+", "D4+", "D5+", "Five+"}));
  Log.clear();
  FiveModule.Close();
  EXPECT_EQ(Log, (Lines{"Five-", "D5-", "D4-", "D3-", "D2-", "D1-"}));
}

TEST_F(ModuleTest, CountsOpensAndClosesAtTheLast) {
  ASSERT_STATUS(D1Module.Open(), 0);
  ASSERT_STATUS(D1Module.Open(), 0);
  EXPECT_EQ(Log, (Lines{"D1+"}));
  D1Module.Close();
  EXPECT_EQ(Log, (Lines{"D1+"}));
  EXPECT_EQ(D1Module.referenceCount, 1);
  D1Module.Close();
  EXPECT_EQ(Log, (Lines{"D1+", "D1-"}));
}

TEST_F(ModuleTest, SharedDependencyOutlivesItsUsers) {
  ASSERT_STATUS(D2Module.Open(), 0);
  ASSERT_STATUS(FiveModule.Open(), 0);
  FiveModule.Close();
  // D2 had one count from the test and one from FiveModule, so closing FiveModule leaves it open
  // and without a \"D2-\" line.
  EXPECT_EQ(D2Module.referenceCount, 1);
  EXPECT_EQ(Log.back(), "D1-");
  D2Module.Close();
  EXPECT_EQ(Log.back(), "D2-");
}

TEST_F(ModuleTest, DependencyListedTwiceOpensOnceAndClosesInMatchingOrder) {
  ASSERT_STATUS(TwiceModule.Open(), 0);
  EXPECT_EQ(Log, (Lines{"D1+", "D2+", "Twice+"}));
  EXPECT_EQ(D1Module.referenceCount, 2);
  Log.clear();
  TwiceModule.Close();
  // The last entry (D1's second listing) only counts down; D2, then D1 close.
  EXPECT_EQ(Log, (Lines{"Twice-", "D2-", "D1-"}));
}

TEST_F(ModuleTest, FailingDependencyClosesWhatWasOpenedAndReportsOnce) {
  testsupport::CaptureReports reports;
  FailInit[3] = true;
  Status s = FiveModule.Open();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Code(), 0x4203u);
  // D3 has a \"+\" but no \"-\": a module whose initialiser failed is not shut down, and D4 and D5
  // are not reached.
  EXPECT_EQ(Log, (Lines{"D1+", "D2+", "D3+", "D2-", "D1-"}));
  EXPECT_EQ(FiveModule.referenceCount, 0);
  EXPECT_EQ(reports.Codes(), (std::vector<StatusCode>{0x4203}));
  EXPECT_EQ(reports.Texts(), (Lines{"Status:0x00004203"}));
  Status_Release(s);

  // The failed module is really closed: the next open initialises it.
  FailInit[3] = false;
  Log.clear();
  ASSERT_STATUS(FiveModule.Open(), 0);
  EXPECT_EQ(Log.back(), "Five+");
  FiveModule.Close();
}

TEST_F(ModuleTest, FailingOwnInitialiserClosesEveryDependencyLastFirst) {
  testsupport::CaptureReports reports;
  FailInit[0] = true;
  EXPECT_STATUS(FiveModule.Open(), 0x4200);
  EXPECT_EQ(Log, (Lines{"D1+", "D2+", "D3+", "D4+", "D5+", "Five+", "D5-", "D4-", "D3-", "D2-", "D1-"}));
  EXPECT_EQ(reports.Codes().size(), 1u);
}

TEST_F(ModuleTest, NestedFailureIsReportedOnlyByTheOutermostOpen) {
  testsupport::CaptureReports reports;
  FailInit[3] = true;
  Status s = OuterModule.Open();
  EXPECT_EQ(Status_Code(s), 0x4203u);
  // Two levels unwind here: MidModule closes D2, and then OuterModule closes D1.
  EXPECT_EQ(Log, (Lines{"D1+", "D2+", "D3+", "D2-", "D1-"}));
  ASSERT_EQ(reports.Codes().size(), 1u);
  Status_Release(s);
}

TEST_F(ModuleTest, ModulesThatListEachOtherOpenOnce) {
  ASSERT_STATUS(CycleAModule.Open(), 0);
  // B is initialised first although it lists A, because A's own initialiser waits for its
  // dependencies.
  EXPECT_EQ(Log, (Lines{"D2+", "D1+"}));
  // B's open of A only counted: the cycle ended there.
  EXPECT_EQ(CycleAModule.referenceCount, 2);
  EXPECT_EQ(CycleBModule.referenceCount, 1);
  ASSERT_STATUS(CycleBModule.Open(), 0);
  EXPECT_EQ(Log.size(), 2u);
  // A cycle holds its own counts; nothing in the program closes one.
  CycleAModule.referenceCount = 0;
  CycleBModule.referenceCount = 0;
}

TEST_F(ModuleTest, PlaceholderDependencyOpensAndClosesWithoutEffect) {
  ASSERT_STATUS(PlaceholderModule.Open(), 0);
  PlaceholderModule.Close();
  EXPECT_EQ(Log, (Lines{"D1+", "Own+", "Own-", "D1-"}));
}

TEST_F(ModuleTest, UnbalancedCloseKeepsTheModuleClosed) {
  testsupport::TempFolder temp;
  // In debug builds the close dies in a child process; in release builds it runs here, and the
  // count must still be 0 afterwards.
  EXPECT_DEBUG_DEATH(D1Module.Close(), "unbalanced Module::Close");
  EXPECT_EQ(D1Module.referenceCount, 0);
  ASSERT_STATUS(D1Module.Open(), 0);
  EXPECT_EQ(Log, (Lines{"D1+"}));
  D1Module.Close();
}

}  // namespace
