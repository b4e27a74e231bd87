// Lowest.
#pragma once
