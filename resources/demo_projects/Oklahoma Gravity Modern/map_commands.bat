@echo off
rem Oklahoma Gravity, modern mode: the sample map written for GMT 6 with
rem gmt begin ... gmt end. The grid and the outcrop outlines are synthetic
rem teaching data (see README.txt).

rem Preparation: colour palette, grid shading and outcrop labels
gmt makecpt -Chaxby -T-120/0/10 -Z > grav.cpt
gmt grdgradient ok.grd -A315 -Nt0.6 -Gok_shade.grd
echo -98.72 35.06 Wichita > outcrop_labels.txt
echo -97.15 34.62 Arbuckle >> outcrop_labels.txt
echo -96.66 34.13 Tishomingo >> outcrop_labels.txt
echo -95.04 36.54 Spavinaw >> outcrop_labels.txt

rem The figure grav.pdf: map layers, drawn back to front
gmt begin grav pdf
gmt grdimage ok.grd -R-103/-94/33.5/37.2 -JM6.5i -Cgrav.cpt -Iok_shade.grd
gmt grdcontour ok.grd -C10 -A20+f7p -W0.25p,gray30
gmt coast -Dl -N1/1p,black -N2/0.75p,gray20 -Ir/0.4p,royalblue
gmt plot precambrian_outcrops.xy -Gpink -W1p,darkred
gmt text outcrop_labels.txt -F+f9p,Helvetica-Bold,darkred+jCM
gmt basemap -Bxa1f0.5 -Bya1f0.5 -BWSne
echo -98.5 37.42 Gravity Map with Precambrian Outcrops | gmt text -F+f16p,Helvetica-Bold+jBC -N
gmt colorbar -DJBC+w5i/0.15i+o0/0.45i+h -Cgrav.cpt -Bxa20f10+l"Bouguer anomaly (mGal)"
gmt end show
