// Values that are not numbers, from a damaged project or a careless host, through
// real VST 3 hosting: the cases of instance/InstanceNonFiniteTests.h, which the unit
// tests run against the processor in process.

#include "HostedInstance.h"
#include "instance/InstanceNonFiniteTests.h"

namespace emberline::hosttest
{
using test::InstanceNonFinite;

INSTANTIATE_TEST_SUITE_P (Hosted, InstanceNonFinite, ::testing::Values (hostedInstance), test::instanceKindName);
} // namespace emberline::hosttest
