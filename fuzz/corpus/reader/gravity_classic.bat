@echo off
rem Gravity anomaly map of Oklahoma with Precambrian outcrops (GMT 4).
rem Shading and colours both come from the gravity grid.
grdgradient ok.grd -A315 -Ne0.8 -Gok_shade.grd
makecpt -Crainbow -T-120/60/10 -Z > grav.cpt

rem Base: gravity colours with shading
grdimage ok.grd -Iok_shade.grd -Cgrav.cpt -R-103.5/-94/33.5/37.2 -JM6.5i -P -X1i -Y1.5i -K > grav.ps
grdcontour ok.grd -C20 -A40 -W0.25p -R -J -O -K >> grav.ps
pscoast -R -J -Na/1p -W0.5p -Df -O -K >> grav.ps
rem Precambrian outcrops: pink fill, then their outline
psxy precam.xy -R -J -M -Gpink -O -K >> grav.ps
psxy precam.xy -R -J -M -W0.5p -O -K >> grav.ps
psxy outcrops.txt -R -J -St0.12i -Gblack -O -K >> grav.ps
echo -99 37.0 16 0 1 6 Gravity Map with Precambrian Outcrops | pstext -R -J -N -O -K >> grav.ps
psscale -D3.25i/-0.5i/5i/0.15ih -Cgrav.cpt -Ba20:mGal: -O -K >> grav.ps
psbasemap -R -J -Ba2f1WSne -O >> grav.ps
ps2raster grav.ps -Tf -A
