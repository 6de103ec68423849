// The main form and the frame loop.
#pragma once
