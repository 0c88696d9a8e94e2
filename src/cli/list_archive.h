// quz l: the listing of an archive with its switches.
#pragma once
