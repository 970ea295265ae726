# The application font: a packaged face whose metrics fit the forms' fixed geometries, at the
# pixel size those geometries were drawn for. The Debian package that ships the face is named
# here and nowhere else: scripts/packages.sh installs it and the Debian package depends on it.
set(QM58X_FONT_PACKAGE "fonts-liberation")
set(QM58X_FONT_FAMILY "Liberation Sans Narrow")
set(QM58X_FONT_PIXEL_SIZE 12)

install(CODE "message(STATUS \"QM58x draws its forms in ${QM58X_FONT_FAMILY} from the Debian package ${QM58X_FONT_PACKAGE}: install it, or some texts of the forms are cut\")")
