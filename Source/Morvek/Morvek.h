// Morvek engine: every public header in one include.
// Keep this list complete and sorted; the project tests check it.
#pragma once

