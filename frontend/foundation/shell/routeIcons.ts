/** The icon of each route in the navigation. */
import {
  Boxes,
  CalendarDays,
  ChartColumn,
  FlaskConical,
  GitCompareArrows,
  HandCoins,
  Handshake,
  LayoutDashboard,
  LayoutTemplate,
  MonitorSmartphone,
  Package,
  ReceiptText,
  Settings,
  ShoppingCart,
  Stethoscope,
  Truck,
  Users,
  Wallet,
  Workflow,
  type LucideIcon,
} from 'lucide-react';
import type { RouteId } from './routeTable';

export const ROUTE_ICONS: Readonly<Record<RouteId, LucideIcon>> = {
  dashboard: LayoutDashboard,
  appointments: CalendarDays,
  'sale-form': ShoppingCart,
  sales: ReceiptText,
  purchases: Truck,
  expenses: Wallet,
  inventory: Boxes,
  parties: Handshake,
  patients: Users,
  doctors: Stethoscope,
  laboratories: FlaskConical,
  materials: Package,
  debts: HandCoins,
  reports: ChartColumn,
  settings: Settings,
  'page-builder': LayoutTemplate,
  rules: Workflow,
  reconciliation: GitCompareArrows,
  devices: MonitorSmartphone,
};

export const NAV_ICON_SIZE = 20;
export const NAV_ICON_STROKE = 1.75;
