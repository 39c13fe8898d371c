# Installation and the Debian package (to come).
