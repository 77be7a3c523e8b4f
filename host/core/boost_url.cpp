// The one translation unit that compiles Boost.URL's sources.
#include <boost/url/src.hpp>
