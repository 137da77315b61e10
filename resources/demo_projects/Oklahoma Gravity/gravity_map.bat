@echo off
rem Oklahoma Gravity: Bouguer gravity and Precambrian outcrops of Oklahoma
rem Sample map script for GMT Mapstead. The grid and the outcrop outlines are
rem synthetic teaching data (see README.txt); GMT 6 draws it through "gmt".

rem Preparation: colour palette, grid shading and outcrop labels
gmt makecpt -Chaxby -T-120/0/10 -Z > grav.cpt
gmt grdgradient ok.grd -A315 -Nt0.6 -Gok_shade.grd
echo -98.72 35.06 Wichita > outcrop_labels.txt
echo -97.15 34.62 Arbuckle >> outcrop_labels.txt
echo -96.66 34.13 Tishomingo >> outcrop_labels.txt
echo -95.04 36.54 Spavinaw >> outcrop_labels.txt

rem Map layers, drawn back to front into grav.ps
gmt grdimage ok.grd -R-103/-94/33.5/37.2 -JM6.5i -Cgrav.cpt -Iok_shade.grd -X0.9i -Y2i -P -K > grav.ps
gmt grdcontour ok.grd -R -J -C10 -A20+f7p -W0.25p,gray30 -O -K >> grav.ps
gmt pscoast -R -J -Dl -N1/1p,black -N2/0.75p,gray20 -Ir/0.4p,royalblue -O -K >> grav.ps
gmt psxy precambrian_outcrops.xy -R -J -Gpink -O -K >> grav.ps
gmt psxy precambrian_outcrops.xy -R -J -W1p,darkred -O -K >> grav.ps
gmt pstext outcrop_labels.txt -R -J -F+f9p,Helvetica-Bold,darkred+jCM -O -K >> grav.ps
gmt psbasemap -R -J -Bxa1f0.5 -Bya1f0.5 -BWSne -O -K >> grav.ps
echo -98.5 37.42 Gravity Map with Precambrian Outcrops | gmt pstext -R -J -F+f16p,Helvetica-Bold+jBC -N -O -K >> grav.ps
gmt psscale -R -J -DJBC+w5i/0.15i+o0/0.45i+h -Cgrav.cpt -Bxa20f10+l"Bouguer anomaly (mGal)" -O >> grav.ps

rem Finished map as a PDF to share
gmt psconvert grav.ps -Tf -A+m0.1i
