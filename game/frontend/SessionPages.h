// The pages that lead into a network session: the connection list, the
// session list, the host options and the waiting page of a machine that
// joined.
#pragma once
