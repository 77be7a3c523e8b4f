// Boost.URL is compiled into the service from its single-source form.
#include <boost/url/src.hpp>
