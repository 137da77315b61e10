@echo off
rem Oklahoma gravity, drawn through the gmt program
gmt grdgradient ok.grd -A315 -Ne0.8 -Gok_shade.grd
gmt makecpt -Crainbow -T-120/60/10 -Z > grav.cpt
gmt grdimage ok.grd -Iok_shade.grd -Cgrav.cpt -R-103.5/-94/33.5/37.2 -JM6.5i -P ^
    -K > grav.ps
gmt pscoast -R -J -Na/1p -W0.5p -Df -O -K >> grav.ps

:: outcrops, filled then outlined
gmt psxy "data files/precam.xy" -R -J -Gpink -O -K >> grav.ps
gmt psxy "data files/precam.xy" -R -J -W0.5p -O -K >> grav.ps
echo -99 37.0 Gravity | gmt pstext -R -J -F+f16p+jCM -O -K >> grav.ps
gmt psscale -Dx3.25i/-0.5i+w5i/0.15i+h -Cgrav.cpt -Bxa20 -By+lmGal -O -K >> grav.ps
gmt psbasemap -R -J -Bxa2f1 -Bya1 -BWSne -O >> grav.ps
gmt psconvert grav.ps -Tg -A
